#pragma once

#include <memory>

class PreferenceItem;

// Keeps the preference items offered to it, so that their observers go on writing property
// changes to the store. The application has none: its items are discarded once they have
// synchronised their property, and it saves explicitly.
class PreferenceManager {
public:
    virtual ~PreferenceManager() = default;
    virtual void addPreferenceItem(std::unique_ptr<PreferenceItem> item) = 0;
};
