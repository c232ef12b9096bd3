int f(T)(
    int a,
    int b = 2,
    )
{
    return a;
}
int after;
