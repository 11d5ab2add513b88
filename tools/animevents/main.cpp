// animevents: see AnimEventsTool.h for the commands.
#include "tools/animevents/AnimEventsTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return AnimEvents::Run(args, std::cout, std::cerr);
}
