// The one header a program of the class library includes.
#pragma once

#include "quol_types.h"

#include "TyxApplication.h"
#include "TyxException.h"
#include "TyxWindowMDI.h"
#include "TyxChildMDI.h"
#include "TyxControl.h"
#include "LessonApplication.h"
#include "TyxListBox.h"
#include "TyxConvolution.h"

#include "TyxAbstractImage.h"
#include "TyxDIBitmap.h"
#include "TyxDIBitmap24.h"
#include "TyxFile.h"
#include "TyxImgTemp.h"
#include "TyxLabelImage.h"

#include "TyxBitmapWindow.h"
#include "TyxBitmap24Window.h"

#include "TyxWorkbench.h"
#include "TyxXWorkbench.h"
#include "TyxLabel.h"
#include "TyxHistogramm.h"

#include "TyxAiboConnection.h"
#include "TyxAiboRCode.h"
#include "TyxAiboTelemetry.h"
#include "TyxAiboSimulation.h"
#include "TyxAibo.h"
#include "TyxAiboRemote.h"
#include "TyxYuv10.h"
