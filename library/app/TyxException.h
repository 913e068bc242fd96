// The exceptions through which library errors unwind TyxMain to the shell.
#pragma once

#include "quol_types.h"

#include <string>

class QUOL_API TyxException {
public:
    TyxException(const char* msg = 0, const char* where = 0);
    TyxException(const TyxException& other);
    TyxException& operator=(const TyxException& other);
    virtual ~TyxException();

    // The message text, or null.
    virtual char* GetMsgString();
    // Message box without owner, error icon, OK; caption is the location or "TyxException!".
    virtual void DispError();

    // The location text, or null.
    const char* GetWhere() const { return m_bHasWhere ? m_strWhere.c_str() : nullptr; }

private:
    // Own copies: the texts must outlive the buffer they were loaded into.
    std::string m_strMsg;
    std::string m_strWhere;
    bool m_bHasMsg;
    bool m_bHasWhere;
};

// Ends the whole program in order once the frame or the control pad is gone.
class QUOL_API TyxEndMainException {
public:
    TyxEndMainException() {}
};
