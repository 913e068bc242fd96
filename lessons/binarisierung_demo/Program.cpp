// The program's one application object; the shell runs its TyxMain.
#include "BinarisierungDemo.h"

BinarisierungDemo theApp;
