module a.b;
import std.stdio : writeln, f = File;
private:
int x = -5, y;
auto s = "a\"b"w;
class C : B, I { this(int a) {} ~this() {} void f(T)(T t) if (is(T)) { int l; } }
