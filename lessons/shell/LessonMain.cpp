// The entry point of every lesson program.
#include "LessonApplication.h"

int main(int argc, char** argv) { return RunLessonShell(argc, argv); }
