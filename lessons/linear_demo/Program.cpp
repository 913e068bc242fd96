// The program's one application object; the shell runs its TyxMain.
#include "LinearDemo.h"

LinearDemo theApp;
