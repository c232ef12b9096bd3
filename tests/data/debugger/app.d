import std.stdio;
struct Inner { int a; }
struct S { int x; Inner inner; int[3] arr; string name; }
int add(int p, int q)
{
    int r = p + q;
    return r;
}
void main()
{
    S s;
    s.x = 1; s.inner.a = 2; s.arr[1] = 7; s.name = "a, b {x} = y";
    int count = 3;
    int* ptr = &count;
    count = add(count, 4);
    count += 1;
    writeln(count, *ptr);
}
int sharedTotal = 5;
