// The program's one application object; the shell runs its TyxMain.
#include "Transform2dDemo.h"

Transform2dDemo theApp;
