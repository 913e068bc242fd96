// The program's one application object; the shell runs its TyxMain.
#include "ZhkDemo.h"

ZhkDemo theApp;
