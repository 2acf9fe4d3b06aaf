#pragma once
// The type-code tables of the native file: which scan class a scan record's
// type code makes, and which container class a file's container code makes.
//
// Classes join the tables from their own source file, with no central list
// to edit:
//
//   // TSpectralScan.cpp
//   static const vexa::ScanClassRegistration<TSpectralScan> registration(100);
//   // a class read by its parent's reader (TFitAutoCorrScan):
//   static const vexa::ScanClassRegistration<TFitAutoCorrScan, TFitScan> reg(6010);
//   // a container class:
//   static const vexa::ContainerClassRegistration<TMapContainer> reg(1300);
//
// A scan class is created with an empty name and type name and its code,
// (T(name, code, typeName) must exist), then read with ReadAs::ReadFromFile
// (the class's own non-virtual reader, which reads its parent's record
// first). A container class is created with (name, code, type name) and read
// through its virtual ReadHeader. Registering a code twice raises
// vexa::Exception at start-up.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/NativeFile.h"

class TMeasurement;
class TMeasContainer;

namespace vexa {

struct ScanClassEntry {
    int32_t typeCode;
    // An empty object of the class, created with that type code.
    std::function<std::unique_ptr<TMeasurement>()> create;
    // Reads the class's record into an object made by create.
    std::function<void(TMeasurement&, NativeReader&)> read;
};

struct ContainerClassEntry {
    int32_t typeCode;
    std::function<std::unique_ptr<TMeasContainer>(const std::string& name, int32_t typeCode,
                                                  const std::string& typeName)>
        create;
};

class MeasurementClasses {
public:
    static void addScanClass(ScanClassEntry entry);
    static void addContainerClass(ContainerClassEntry entry);
    // nullptr when no class has the code.
    static const ScanClassEntry* scanClass(int32_t typeCode);
    static const ContainerClassEntry* containerClass(int32_t typeCode);
    static std::vector<int32_t> scanCodes();
    static std::vector<int32_t> containerCodes();
};

template <class T, class ReadAs = T>
struct ScanClassRegistration {
    explicit ScanClassRegistration(int32_t typeCode)
    {
        MeasurementClasses::addScanClass(
            {typeCode, [typeCode] { return std::unique_ptr<TMeasurement>(new T("", typeCode, "")); },
             [](TMeasurement& m, NativeReader& file) { static_cast<ReadAs&>(m).ReadFromFile(file); }});
    }
};

template <class T>
struct ContainerClassRegistration {
    explicit ContainerClassRegistration(int32_t typeCode)
    {
        MeasurementClasses::addContainerClass(
            {typeCode, [](const std::string& name, int32_t code, const std::string& typeName) {
                 return std::unique_ptr<TMeasContainer>(new T(name, code, typeName));
             }});
    }
};

} // namespace vexa
