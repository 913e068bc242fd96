/*
 * Carries a message and a location as owned strings, with two flags that keep a null argument
 * apart from an empty text, so that the accessors can return null again.
 */
#include "TyxException.h"

#include "Platform.h"

TyxException::TyxException(const char* msg, const char* where)
    : m_strMsg(msg ? msg : ""), m_strWhere(where ? where : ""), m_bHasMsg(msg != nullptr),
      m_bHasWhere(where != nullptr)
{
}

TyxException::TyxException(const TyxException& other) = default;
TyxException& TyxException::operator=(const TyxException& other) = default;
TyxException::~TyxException() = default;

char* TyxException::GetMsgString() { return m_bHasMsg ? m_strMsg.data() : nullptr; }

void TyxException::DispError()
{
    // Without a message a fixed text is shown, and the location is left out even if one was given.
    if (!m_bHasMsg) {
        quol::ShowMessageBox(nullptr, "Unspezifizierte TyxExeception!", "TyxException!",
                             quol::kBoxOk | quol::kBoxIconError);
        return;
    }
    quol::ShowMessageBox(nullptr, m_strMsg.c_str(), m_bHasWhere ? m_strWhere.c_str() : "TyxException!",
                         quol::kBoxOk | quol::kBoxIconError);
}
