// The program's one application object; the shell runs its TyxMain.
#include "FertigungDemo.h"

FertigungDemo theApp;
