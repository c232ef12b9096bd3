// Entry point of the IDE. Everything else lives in the libraries so that
// tests can drive it in-process.
#include "main.h"

int main(int argc, char** argv)
{
    return kestruneMain(argc, argv);
}
