#pragma once
// Window options for the model that a test sets directly; installed for
// the object's life.

#include "core/ModelOptions.h"

namespace vexa::test {

class FixedModelOptions : public ModelOptions {
public:
    FixedModelOptions() { installModelOptions(this); }
    ~FixedModelOptions() override { installModelOptions(nullptr); }
    FixedModelOptions(const FixedModelOptions&) = delete;
    FixedModelOptions& operator=(const FixedModelOptions&) = delete;

    MapConversionOptions MapConversion() const override { return map; }
    bool CorrectOldFilesOnOpen() const override { return correctOnOpen; }

    MapConversionOptions map;
    bool correctOnOpen = true;
};

} // namespace vexa::test
