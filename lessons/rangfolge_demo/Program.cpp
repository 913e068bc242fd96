// The program's one application object; the shell runs its TyxMain.
#include "RangfolgeDemo.h"

RangfolgeDemo theApp;
