version(X) int a; else int b;
debug(Y) { int c; } else version(Z) { int d; } else { int e; }
unittest { int u; }
enum E : int { a = 1, b }
enum { c, d }
template T(A) { alias T = A; }
struct S(T) { union { int i; float f; } }
