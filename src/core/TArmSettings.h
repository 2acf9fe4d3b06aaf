#pragma once
// One arm's settings as spectral and fixed-wavelength scans store them in
// their files. Little-endian, fields back to back:
//   polariser in      uint8 (0 or 1)
//   polariser angle   float32, degrees
//   slit              float32, the slit's bandpass in nm
//   detector index    uint16 (0 to 2)
//   detector name     Latin-1 bytes and a NUL
// TWaveArmSettings adds the wavelength (float32, nm) after the name.
//
// ReadFromFile / WriteToFile work on the native file's reader and writer
// (readByte, readFloat, readInt16, readNulString and their write forms);
// their input/output errors reach the caller unchanged. A polariser byte
// other than 0 reads as in and is written back as it was read.
//
// The record is plain data owned by the scans that store it; the arm
// devices of the hardware layer fill it (TArmDevice::GetSettings).

#include <cstdint>
#include <string>
#include <vector>

class TArmSettings {
public:
    TArmSettings() = default;
    virtual ~TArmSettings() = default;
    TArmSettings(const TArmSettings&) = default;
    TArmSettings& operator=(const TArmSettings&) = default;

    virtual void Assign(const TArmSettings& other) { *this = other; }
    // Bytes in a file: 12 + the name's length.
    virtual uint16_t RecordSize() const { return static_cast<uint16_t>(12 + DetName.size()); }

    template <class Reader> void ReadFromFile(Reader& file)
    {
        PolIn = file.readByte();
        PolAngle = file.readFloat();
        Slit = file.readFloat();
        DetIndex = static_cast<uint16_t>(file.readInt16());
        DetName = file.readNulString();
    }
    template <class Writer> void WriteToFile(Writer& file) const
    {
        file.writeByte(PolIn);
        file.writeFloat(PolAngle);
        file.writeFloat(Slit);
        file.writeInt16(static_cast<int16_t>(DetIndex));
        file.writeNulString(DetName);
    }

    uint8_t PolIn = 0;
    float PolAngle = 0.0f; // degrees
    float Slit = 0.0f;     // bandpass, nm
    uint16_t DetIndex = 0;
    std::string DetName;
};

class TWaveArmSettings : public TArmSettings {
public:
    // Copies every field; from a TWaveArmSettings also the wavelength.
    void Assign(const TArmSettings& other) override;
    // Bytes in a file: 16 + the name's length.
    uint16_t RecordSize() const override { return static_cast<uint16_t>(16 + DetName.size()); }

    template <class Reader> void ReadFromFile(Reader& file)
    {
        TArmSettings::ReadFromFile(file);
        Wavelength = file.readFloat();
    }
    template <class Writer> void WriteToFile(Writer& file) const
    {
        TArmSettings::WriteToFile(file);
        file.writeFloat(Wavelength);
    }

    float Wavelength = 0.0f; // nm
};

// The property rows of an arm for the plot windows' lists: prefix + "Pol "
// with "%.2f\xB0" of the angle when the polariser is in, prefix + "Slit "
// with "%.2f" when the slit is not 0 (prefix "Ex" or "Em").
void AddArmSettingsRows(const TArmSettings& arm, const std::string& prefix,
                        std::vector<std::string>& names, std::vector<std::string>& values);
