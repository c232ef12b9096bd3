// Ends with status 3, or, given an argument, runs until it is stopped.
int main(string[] args)
{
    int turns = 0;
    while (args.length > 1)
        ++turns;
    return 3 + turns;
}
