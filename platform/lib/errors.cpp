/*
 * Stores the message with its UTF-8 bytes, which what() returns.
 */
#include "platform/lib/errors.h"

// utf8_ reads message_, so message_ must stay declared first.
EErp::EErp(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
