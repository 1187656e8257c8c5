/*
 * Hands the arguments to run and returns its exit code.
 */
#include "shellapp.h"

int main(int argc, char** argv)
{
    return tolvin::shell::run(argc, argv);
}
