/+ a /+ b +/ c +/ /* x /* y */ z */
void f() in { } out(r) { } do { auto g = delegate(int a) { return a; }; }
T max(T)(T a) => a;
static foo(int a) { }
int function(int) fp; int delegate(int x) dg;
r"C:\" ` q{ }
