#pragma once
// Raw registry access for the registry-backed hardware tests, and a fixture
// that starts every test from an empty hardware configuration.

#include "hardware/HardwareKeys.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace vexa::test {

inline constexpr const char* TestUserKey = "\\Software\\Qorv\\Vexa\\6.10\\HardwareTest";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reg().deleteKey(Hive::LocalMachine, "\\Software\\Qorv");
        reg().deleteKey(Hive::LocalMachine, XrayMicroKey);
        reg().deleteKey(Hive::CurrentUser, TestUserKey);
    }
    static Registry& reg() { return Registry::instance(); }

    static std::optional<RegValue> raw(Hive hive, const std::string& key, const std::string& name)
    {
        return reg().readValue(hive, key, name);
    }
    // A DWORD value of the hardware tree (HKEY_LOCAL_MACHINE) as int32.
    static std::optional<int32_t> dword(const std::string& key, const std::string& name)
    {
        const auto v = raw(Hive::LocalMachine, key, name);
        if (!v || v->type != RegType::DWord)
            return std::nullopt;
        return static_cast<int32_t>(v->dword);
    }
    // A real of the hardware tree: an 8-byte binary value.
    static std::optional<double> real(const std::string& key, const std::string& name)
    {
        const auto v = raw(Hive::LocalMachine, key, name);
        if (!v || v->type != RegType::Binary || v->data.size() != 8)
            return std::nullopt;
        double d;
        std::memcpy(&d, v->data.data(), 8);
        return d;
    }
};

} // namespace vexa::test
