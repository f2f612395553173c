/*
 * Shows a one-button Intuition requester; text is a format string given no arguments.
 */
#include "control/lifecycle.h"
#include "platform/intuition/intuition.h"

void showRequester(CONST_STRPTR text, CONST_STRPTR button) {
    EasyStruct es = {sizeof(EasyStruct), 0, "AmigaAMP Plugin", text, button};
    EasyRequestArgs(nullptr, &es, nullptr, nullptr);
}
