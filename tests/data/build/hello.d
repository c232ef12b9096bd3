module hello;

import std.stdio;

int main(string[] args)
{
    writeln("hello ", args.length);
    return 3;
}
