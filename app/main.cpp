// R7402K: the analyzer program. Everything lives in the subsystem libraries;
// this only hands control to the application object.
int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
