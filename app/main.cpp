// R7402K: the analyzer program. Everything lives in the subsystem libraries;
// this only hands control to the application object.
#include "app/orvixapp.h"

int main(int argc, char** argv)
{
    return theApp.Run(argc, argv);
}
