module err;

void main()
{
    int x = "text";
}
