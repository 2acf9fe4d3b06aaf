#pragma once
// Errors of the fit dialogs' set-up, each shown under its own caption.

#include "platform/Exceptions.h"

// A fit range or fit choice that cannot be fitted ("Invalid Fit Setup").
class EInvalidFitSetUp : public vexa::Exception {
public:
    using Exception::Exception;
};

// An entered value the fit cannot use ("Error in entered parameters").
class EInvalidParameter : public vexa::Exception {
public:
    using Exception::Exception;
};
