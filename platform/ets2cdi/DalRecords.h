// The records of the host's project-database reads, with their byte layout.
//
// Every record starts with a 16-bit size word. The reads fill the whole record
// (all bytes not named below are 0) and set the size word to the record's size.
// Numbers are little-endian; texts are NUL-terminated single-byte texts
// (UTF-8 here) cut to their field, always with room for the final NUL.
//
// Where a field's offset is fixed for the program, a static_assert below pins
// it; the remaining fields are this host's own choice.
//
// The records are packed, so their numbers may stand at any address: a
// function that takes a reference (a map's find, a vector's push_back, a
// test's EXPECT_EQ) is given a copy (a local, or std::int32_t{r.DeviceId}),
// never the field itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)

// One device of the project. Size 2436.
struct DAL_DEVICE {
    std::uint16_t Size;            // 0
    std::int32_t DeviceId;         // 2
    std::int32_t LineId;           // 6
    std::int32_t KindReference;    // 10: the product (device type) of the device
    std::int32_t ProjectId;        // 14
    std::int32_t AreaId;           // 18
    std::int32_t TypeNumber;       // 22: device parameter 60 of the product
    std::int32_t Reserved26;       // 26
    std::int32_t DeviceNumber;     // 30: device part of the physical address
    char Comment[164];             // 34
    char Name[256];                // 198
    unsigned char Rest[2436 - 454];
};

// One line of an area. Size 394.
struct DAL_LINE {
    std::uint16_t Size;            // 0
    std::int32_t LineId;           // 2
    std::int32_t AreaId;           // 6
    char Name[100];                // 10
    std::int32_t LineNumber;       // 110
    unsigned char Rest[394 - 114];
};

// One area of a project. Size 386.
struct DAL_AREA {
    std::uint16_t Size;            // 0
    std::int32_t AreaId;           // 2
    std::int32_t ProjectId;        // 6
    char Name[100];                // 10
    std::int16_t AreaNumber;       // 110
    unsigned char Rest[386 - 112];
};

// The project. Size 840.
struct DAL_PROJECT {
    std::uint16_t Size;            // 0
    std::int32_t ProjectId;        // 2
    std::int32_t AreaCount;        // 6
    std::int32_t DeviceCount;      // 10
    std::int32_t Reserved14;       // 14
    char Name[256];                // 18
    unsigned char Rest[840 - 274];
};

// One communication object of a device (the device's instance of a
// communication object of the product data). Size 2138.
struct DAL_DEVICE_OBJECT {
    std::uint16_t Size;            // 0
    std::int32_t DeviceId;         // 2
    std::int16_t Reserved6;        // 6
    std::int16_t ReadFlag;         // 8
    std::int16_t WriteFlag;        // 10
    std::int16_t CommFlag;         // 12
    std::int16_t TransFlag;        // 14
    char GroupAddresses3[1000];    // 16: linked addresses "m/m/s;m/m/s", link order
    std::int32_t DeviceObjectId;   // 1016
    std::int32_t CommObjectId;     // 1020
    std::int16_t ObjectNumber;     // 1024
    std::int16_t TypeCode;         // 1026
    char GroupAddresses2[1000];    // 1028: the same in two levels "m/s;m/s"
    std::int16_t Activity;         // 2028: above 0 = the object is active
    unsigned char Reserved2030[100];
    std::int16_t UpdateFlag;       // 2130
    unsigned char Rest[2138 - 2132];
};

// One device parameter of a device. Size 22.
struct DAL_DEVICE_PARAM {
    std::uint16_t Size;            // 0
    std::int32_t DeviceId;         // 2
    std::int32_t DeviceParamId;    // 6
    std::int32_t ParameterId;      // 10
    std::int32_t Reserved14;       // 14
    std::int32_t Value;            // 18
};

// One parameter of the product data. Size 124.
struct DAL_PARAMETER {
    std::uint16_t Size;            // 0
    std::int32_t ParameterId;      // 2
    std::int32_t DisplayOrder;     // 6: -1 when the parameter has none
    std::int16_t Index;            // 10: -1 when the parameter has none
    char Name[100];                // 12
    std::int32_t DefaultValue;     // 112
    unsigned char Rest[124 - 116];
};

// One communication object of the product data. Size 400.
struct DAL_COMM_OBJECT {
    std::uint16_t Size;            // 0
    std::int32_t Id;               // 2: the communication-object id
    char Name[100];                // 6
    char FunctionText[114];        // 106
    std::int32_t EnablingValue;    // 220
    std::int32_t CommObjectId;     // 224
    std::int32_t ParameterId;      // 228
    std::int16_t ObjectNumber;     // 232
    std::int8_t TypeCode;          // 234
    unsigned char Rest[400 - 235];
};

// One link of a device object to a sub group. Size 18.
struct DAL_SUB_TO_OBJECT {
    std::uint16_t Size;            // 0
    std::int32_t LinkId;           // 2
    std::int32_t SubGroupId;       // 6
    std::int32_t DeviceObjectId;   // 10
    std::int16_t Sending;          // 14: above 0 = the sending link
    std::int16_t Position;         // 16: 1 = first link of the object
};

// A main group. Size 118.
struct DAL_MAINGROUP {
    std::uint16_t Size;            // 0
    std::int32_t MainGroupId;      // 2
    std::int32_t ProjectId;        // 6
    char Name[100];                // 10
    std::int32_t MainNumber;       // 110
    unsigned char Rest[118 - 114];
};

// A middle group. Size 118.
struct DAL_MIDDLEGROUP {
    std::uint16_t Size;            // 0
    std::int32_t MiddleGroupId;    // 2
    std::int32_t MainGroupId;      // 6
    char Name[100];                // 10
    std::int32_t MiddleNumber;     // 110
    unsigned char Rest[118 - 114];
};

// A sub group (one group address). Size 124.
struct DAL_SUBGROUP {
    std::uint16_t Size;            // 0
    std::int32_t MiddleGroupId;    // 2
    std::int32_t SubGroupId;       // 6
    char Name[100];                // 10
    std::int16_t ObjectType;       // 110: type code of its objects, -1 = none yet
    std::int32_t SubNumber;        // 112
    std::uint16_t Address;         // 116: main << 11 | middle << 8 | sub
    unsigned char Rest[124 - 118];
};

// One entry of the object lists of the device-parameter access: the
// communication object laid out as DAL_COMM_OBJECT, then the device object.
// Size 1420.
struct tagDAL_OBJECT_INFO {
    std::uint16_t Size;            // 0
    std::int32_t Id;               // 2: the communication-object id
    char Name[100];                // 6
    char FunctionText[114];        // 106
    std::int32_t EnablingValue;    // 220
    std::int32_t CommObjectId;     // 224
    std::int32_t ParameterId;      // 228
    std::int16_t ObjectNumber;     // 232
    std::int8_t TypeCode;          // 234
    unsigned char Reserved235[1416 - 235];
    std::int32_t DeviceObjectId;   // 1416
};

// The programming descriptor of a download, passed on untouched.
struct tagEIB_BASE_PROGRAMMING {
    unsigned char Data[12];
};

// The 36-byte download request of the host.
struct tagCDI_DOWNLOAD_REQUEST {
    std::int16_t Mode;                       // 0: 1 physical address, 2 application, 4 application only
    std::int16_t Reserved2;                  // 2
    tagEIB_BASE_PROGRAMMING Programming;     // 4
    std::uint16_t OldPhysAddr;               // 16
    std::uint16_t Reserved18;                // 18
    std::uint16_t NewPhysAddr;               // 20
    std::uint16_t Reserved22;                // 22
    std::int32_t DeviceId;                   // 24
    std::uint32_t WindowHandle;              // 28
    std::uint32_t NotUsed;                   // 32
};

#pragma pack(pop)

static_assert(sizeof(DAL_DEVICE) == 2436);
static_assert(offsetof(DAL_DEVICE, DeviceId) == 2);
static_assert(offsetof(DAL_DEVICE, LineId) == 6);
static_assert(offsetof(DAL_DEVICE, KindReference) == 10);
static_assert(offsetof(DAL_DEVICE, ProjectId) == 14);
static_assert(offsetof(DAL_DEVICE, DeviceNumber) == 30);
static_assert(offsetof(DAL_DEVICE, Comment) == 34);
static_assert(offsetof(DAL_DEVICE, Name) == 198);

static_assert(sizeof(DAL_LINE) == 394);
static_assert(offsetof(DAL_LINE, AreaId) == 6);
static_assert(offsetof(DAL_LINE, LineNumber) == 110);

static_assert(sizeof(DAL_AREA) == 386);
static_assert(offsetof(DAL_AREA, AreaNumber) == 110);

static_assert(sizeof(DAL_PROJECT) == 840);
static_assert(offsetof(DAL_PROJECT, Name) == 18);

static_assert(sizeof(DAL_DEVICE_OBJECT) == 2138);
static_assert(offsetof(DAL_DEVICE_OBJECT, DeviceId) == 2);
static_assert(offsetof(DAL_DEVICE_OBJECT, ReadFlag) == 8);
static_assert(offsetof(DAL_DEVICE_OBJECT, WriteFlag) == 10);
static_assert(offsetof(DAL_DEVICE_OBJECT, CommFlag) == 12);
static_assert(offsetof(DAL_DEVICE_OBJECT, TransFlag) == 14);
static_assert(offsetof(DAL_DEVICE_OBJECT, GroupAddresses3) == 16);
static_assert(offsetof(DAL_DEVICE_OBJECT, DeviceObjectId) == 1016);
static_assert(offsetof(DAL_DEVICE_OBJECT, CommObjectId) == 1020);
static_assert(offsetof(DAL_DEVICE_OBJECT, ObjectNumber) == 1024);
static_assert(offsetof(DAL_DEVICE_OBJECT, TypeCode) == 1026);
static_assert(offsetof(DAL_DEVICE_OBJECT, GroupAddresses2) == 1028);
static_assert(offsetof(DAL_DEVICE_OBJECT, Activity) == 2028);
static_assert(offsetof(DAL_DEVICE_OBJECT, UpdateFlag) == 2130);

static_assert(offsetof(DAL_DEVICE_PARAM, DeviceParamId) == 6);
static_assert(offsetof(DAL_DEVICE_PARAM, ParameterId) == 10);
static_assert(offsetof(DAL_DEVICE_PARAM, Value) == 18);

static_assert(offsetof(DAL_PARAMETER, Name) == 12);

static_assert(sizeof(DAL_COMM_OBJECT) == 400);
static_assert(offsetof(DAL_COMM_OBJECT, Name) == 6);
static_assert(offsetof(DAL_COMM_OBJECT, FunctionText) == 106);
static_assert(offsetof(DAL_COMM_OBJECT, EnablingValue) == 220);
static_assert(offsetof(DAL_COMM_OBJECT, CommObjectId) == 224);
static_assert(offsetof(DAL_COMM_OBJECT, ParameterId) == 228);

static_assert(sizeof(DAL_SUB_TO_OBJECT) == 18);
static_assert(offsetof(DAL_SUB_TO_OBJECT, LinkId) == 2);
static_assert(offsetof(DAL_SUB_TO_OBJECT, SubGroupId) == 6);
static_assert(offsetof(DAL_SUB_TO_OBJECT, DeviceObjectId) == 10);
static_assert(offsetof(DAL_SUB_TO_OBJECT, Sending) == 14);

static_assert(offsetof(DAL_MAINGROUP, MainNumber) == 110);
static_assert(offsetof(DAL_MIDDLEGROUP, MainGroupId) == 6);
static_assert(offsetof(DAL_MIDDLEGROUP, MiddleNumber) == 110);
static_assert(offsetof(DAL_SUBGROUP, MiddleGroupId) == 2);
static_assert(offsetof(DAL_SUBGROUP, SubNumber) == 112);

static_assert(offsetof(tagDAL_OBJECT_INFO, Id) == 2);
static_assert(offsetof(tagDAL_OBJECT_INFO, Name) == 6);
static_assert(offsetof(tagDAL_OBJECT_INFO, FunctionText) == 106);
static_assert(offsetof(tagDAL_OBJECT_INFO, EnablingValue) == 220);
static_assert(offsetof(tagDAL_OBJECT_INFO, CommObjectId) == 224);
static_assert(offsetof(tagDAL_OBJECT_INFO, ParameterId) == 228);
static_assert(offsetof(tagDAL_OBJECT_INFO, ObjectNumber) == 232);
static_assert(offsetof(tagDAL_OBJECT_INFO, TypeCode) == 234);
static_assert(offsetof(tagDAL_OBJECT_INFO, DeviceObjectId) == 1416);

static_assert(sizeof(tagEIB_BASE_PROGRAMMING) == 12);
static_assert(sizeof(tagCDI_DOWNLOAD_REQUEST) == 36);
static_assert(offsetof(tagCDI_DOWNLOAD_REQUEST, Mode) == 0);
static_assert(offsetof(tagCDI_DOWNLOAD_REQUEST, Programming) == 4);
static_assert(offsetof(tagCDI_DOWNLOAD_REQUEST, OldPhysAddr) == 16);
static_assert(offsetof(tagCDI_DOWNLOAD_REQUEST, NewPhysAddr) == 20);
static_assert(offsetof(tagCDI_DOWNLOAD_REQUEST, DeviceId) == 24);
static_assert(offsetof(tagCDI_DOWNLOAD_REQUEST, WindowHandle) == 28);
static_assert(offsetof(tagCDI_DOWNLOAD_REQUEST, NotUsed) == 32);

// Results of the reads.
constexpr int DAL_OK = 0;
constexpr int DAL_END = 4;
constexpr int DAL_ERR = 5;
// Read modes.
constexpr int DAL_FIRST = 1;
constexpr int DAL_NEXT = 2;
constexpr int DAL_BY_ID = 3;

// The host's information. The texts were pointers in the host's own record
// (+4 host folder, +8 profile name, +12 profile folder); here they are owned
// texts. The version words (+32, +36) are two 32-bit words, each holding two
// 16-bit parts of the version (high half first).
struct tagETSINFO {
    std::uint16_t Size = 0;
    std::string EtsPath;      // the host folder (holds the host's Ets20.ini)
    std::string ProfileName;  // name of the product profile file (without ".ini")
    std::string ProfileDir;   // folder of the product profile file, with a final separator
    std::uint32_t VersionMS = 0;
    std::uint32_t VersionLS = 0;
};
