version (D)
{
    __vector(T[N]) binop(string op, T, size_t N)(const scope __vector(T[N]) a)
    {
        return a;
    }
}
int after;
