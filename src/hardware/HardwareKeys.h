#pragma once
// Key paths of the hardware configuration below HKEY_LOCAL_MACHINE.

#include <string>

namespace vexa {

// The hardware root key; every hardware key lies below it.
inline constexpr const char* HardwareRootKey = "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00";

// The accessory parameters key (outside the hardware root).
inline constexpr const char* XrayMicroKey = "\\Software\\QAZ\\XrayMicro";

// Arm indices of the configuration: 0 excitation, 1 emission 1,
// 2 emission 2, 3 the controller's own "Morq" arm (no devices).
enum ArmIndex : int { ArmExcitation = 0, ArmEmission1 = 1, ArmEmission2 = 2, ArmMorq = 3 };
inline constexpr int ArmKeyCount = 4;

// "Excitation", "Emission1", "Emission2", "Morq"; arm outside 0..3: "".
std::string armKeyName(int arm);

// Hardware root + "\" + the arm's key name.
std::string armKeyPath(int arm);

// The monochromator key of an arm: armKeyPath(arm) + "\Mono".
std::string monoKeyPath(int arm);

// The arm whose monochromator key is keyPath (compared without regard to
// case, as the registry does), or -1.
int armOfMonoKey(const std::string& keyPath);

} // namespace vexa
