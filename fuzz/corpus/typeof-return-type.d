struct C
{
    typeof(this) opSlice(size_t low, size_t high)
    {
        return this;
    }
}
int after;
