// Ends with status 3; given "spin", runs until it is stopped; given
// "crash", writes through a null pointer.
int main(string[] args)
{
    int turns = 0;
    if (args.length > 1 && args[1] == "crash") {
        int* p = null;
        *p = 1;
    }
    while (args.length > 1)
        ++turns;
    return 3 + turns;
}
