// The program's one application object; the shell runs its TyxMain.
#include "FaltungDemo.h"

FaltungDemo theApp;
