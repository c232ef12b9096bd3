module app;

import util;
import std.stdio;

int main()
{
    writeln("sum ", add(2, 3));
    return add(2, 3);
}
