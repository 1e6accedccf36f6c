/*
 * Defines the logging category the header declares, once for the whole program.
 */
#include "platform/Diagnostics.h"

Q_LOGGING_CATEGORY(lcVocalyne, "vocalyne")
