module util;

int add(int a, int b)
{
    return a + b;
}
