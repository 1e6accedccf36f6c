/*
 * Holds the out-of-line destructor of the interface the model calls.
 */
#include "app/model/DocumentHost.h"

DocumentHost::~DocumentHost() = default;
