version (A)
{
    version (B) {}
    else:
    version (C) version = D;
}
void f()
{
    int a;
    int b;
}
