// The device instance and the communication objects of the project: the
// display-order parameters that enable them, their mirrors below the business
// objects, the lookups into the project database, the check of data against
// project, and the few link operations the device model needs.
#include "devicedata/DevInst.h"

#include "app/FormServices.h"
#include "app/Guards.h"
#include "app/TextCatalogue.h"
#include "devicedata/HostStand.h"
#include "platform/basedlg/BaseDlg.h"
#include "platform/basicf/DataBasis.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/BoxCollection.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// Reads a fixed-size field that need not be NUL-terminated: it stops at the first NUL or after
// size bytes. For a 50-byte field holding "Dim" and a NUL, the result is "Dim"; with no NUL, all
// 50 bytes.
std::string FixedText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Name of a communication object as the project describes it: its name and,
// when there is one, its function text in brackets.
std::string ObjectName(const char* name, std::size_t nameSize, const char* function, std::size_t functionSize)
{
    // For name "Switch" and function "On/Off" the result is "Switch [On/Off]"; an empty function
    // gives just "Switch".
    std::string text = FixedText(name, nameSize);
    const std::string fn = FixedText(function, functionSize);
    if (!fn.empty())
        text += " [" + fn + "]";
    return text;
}

}  // namespace

// ------------------------------------------------------ project lookups

TEtsDeviceParam* TDeviceInstanz::GetEtsDeviceParam()
{
    // Built on first use and kept in EtsDeviceParam; later calls return the same object.
    if (!EtsDeviceParam)
        EtsDeviceParam = new TEtsDeviceParam(EtsCdi(), static_cast<std::int32_t>(EtsDeviceId));
    return EtsDeviceParam;
}

// Appends to both lists without clearing them. Without a project interface both stay as they were.
void TDeviceInstanz::CreateEtsDBList(std::list<DAL_DEVICE_PARAM>& params, std::list<DAL_DEVICE_OBJECT>& objects)
{
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return;
    const auto device = static_cast<std::int32_t>(EtsDeviceId);
    // Mode 1 reads the first record and mode 2 each next one. The loop ends at the first nonzero
    // return, so the list stops at the first failure.
    for (int mode = 1;; mode = 2) {
        DAL_DEVICE_OBJECT record{};
        // The size field is filled in before each call, since every record starts out zeroed.
        record.Size = sizeof record;
        if (cdi->DalGetDeviceObjectData(mode, -1, device, &record) != 0)
            break;
        objects.push_back(record);
    }
    for (int mode = 1;; mode = 2) {
        DAL_DEVICE_PARAM record{};
        record.Size = sizeof record;
        if (cdi->DalGetDeviceParamData(mode, -1, device, &record) != 0)
            break;
        params.push_back(record);
    }
}

// Outputs are written only on success. They come from the first device object with this number,
// positive activity and type code whose communication object can be read and whose parameter is
// among params.
bool TDeviceInstanz::GetEtsIdFromObjNr(const std::list<DAL_DEVICE_PARAM>& params,
                                       const std::list<DAL_DEVICE_OBJECT>& objects, int objectNr,
                                       std::int8_t typeCode, long& commObjectId, long& deviceObjectId,
                                       long& deviceParamId)
{
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return false;
    for (const DAL_DEVICE_OBJECT& object : objects) {
        if (object.ObjectNumber != objectNr || object.Activity <= 0 || object.TypeCode != typeCode)
            continue;
        DAL_COMM_OBJECT comm{};
        comm.Size = sizeof comm;
        // A communication object that cannot be read skips only this device object; the search
        // goes on.
        if (cdi->DalGetCommunicationObjectData(3, object.CommObjectId, -1, -1, &comm) != 0)
            continue;
        for (const DAL_DEVICE_PARAM& param : params) {
            if (param.ParameterId == comm.ParameterId) {
                commObjectId = object.CommObjectId;
                deviceObjectId = object.DeviceObjectId;
                deviceParamId = param.DeviceParamId;
                return true;
            }
        }
    }
    return false;
}

// Walks the communication objects of parameterId with modes 1 and 2. It succeeds on the first
// whose id belongs to one of objects and whose enabling value equals value. It returns false once
// the enumeration ends.
bool TDeviceInstanz::GetObjectNrFromParameterId(long parameterId, long value, int& objectNr,
                                                const std::list<DAL_DEVICE_OBJECT>& objects)
{
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return false;
    for (int mode = 1;; mode = 2) {
        DAL_COMM_OBJECT comm{};
        comm.Size = sizeof comm;
        if (cdi->DalGetCommunicationObjectData(mode, -1, static_cast<std::int32_t>(parameterId), -1, &comm) != 0)
            return false;
        for (const DAL_DEVICE_OBJECT& object : objects) {
            if (object.CommObjectId == comm.CommObjectId && value == comm.EnablingValue) {
                // The object number is narrowed to a signed 16-bit value before it is stored.
                objectNr = static_cast<std::int16_t>(object.ObjectNumber);
                return true;
            }
        }
    }
}

bool TDeviceInstanz::CheckObjectParamResult(unsigned char result, short displayOrder, long value)
{
    // Result 0 passes silently. Results 1, 2 and any other value each choose a different text.
    if (result == 0)
        return true;
    // For result 2, display order 5 and value 3, the box shows text 9119 together with 5 and 3.
    const int id = result == 1 ? 9120 : result == 2 ? 9119 : 9121;
    const std::string text = LoadCatalogueText(id) + "\n" + LoadCatalogueText(9038) + ": " +
                             std::to_string(displayOrder) + "\n" + LoadCatalogueText(9224) + ": " +
                             std::to_string(value);
    ui::MessageBox(text, LoadCatalogueText(9099), ui::MB_OK);
    return false;
}

// ------------------------------------------------- objects by display order

bool TDeviceInstanz::AddEtsObjectByDisplayOrder(short displayOrder, int count, int posIdBase, TDataBasis* parent,
                                                bool ask)
{
    TCursorHourGlass hourGlass;
    TEtsDeviceParam* param = GetEtsDeviceParam();
    TEtsObjectInfoList list;
    std::int32_t value = 0;
    // Reads the parameter's current value and the objects it enables before anything changes.
    unsigned char result = param->GetDeviceParamData(displayOrder, value, list);
    if (!CheckObjectParamResult(result, displayOrder, value))
        return false;
    if (!list.empty()) {
        // Nothing has to change when the objects have their instances. Data
        // built or stored without them (the parameter had that value in the
        // project already) get the missing ones, else they would be written
        // without objects the project holds active.
        if (value > 0 && value == count)
            return CreateMissingObjects(list, posIdBase, parent, displayOrder);
        // The question before deleting linked objects follows ask only for this delete. It is set
        // back to true once the delete succeeded.
        AskBeforeDeleteLinks = ask;
        if (!DeleteObjektInstanzen(list))
            return false;
        AskBeforeDeleteLinks = true;
    } else if (count == 0) {
        // No objects now and none wanted: the parameter is left untouched.
        return true;
    }
    // The list is cleared so that it holds only the objects enabled by the new value.
    list.clear();
    result = param->SetDeviceParamData(displayOrder, count, list);
    if (!CheckObjectParamResult(result, displayOrder, count))
        return false;
    // New instances are made from the list the project returned for the new value.
    return CreateObjects(list, posIdBase, parent, displayOrder);
}

bool TDeviceInstanz::GetEtsObjectByDisplayOrder(short displayOrder, long* value, std::list<TEtsObjekt*>* out)
{
    TCursorHourGlass hourGlass;
    TEtsDeviceParam* param = GetEtsDeviceParam();
    TEtsObjectInfoList list;
    std::int32_t v = 0;
    const unsigned char result = param->GetDeviceParamData(displayOrder, v, list);
    // The value is handed out even when the result is a failure, since it is written before the
    // check.
    if (value)
        *value = v;
    if (!CheckObjectParamResult(result, displayOrder, v))
        return false;
    // Objects without an instance are skipped; with a null out only the check is done.
    for (const tagDAL_OBJECT_INFO& entry : list)
        if (TEtsObjekt* object = GetObjectFromDeviceObjectId(entry.DeviceObjectId); object && out)
            out->push_back(object);
    return true;
}

bool TDeviceInstanz::CheckIfDeleteObjectsAllowed(std::list<int> displayOrders)
{
    std::list<TEtsObjekt*> objects;
    for (int displayOrder : displayOrders) {
        // A failing display order is skipped; the objects of the others are still gathered.
        long value = 0;
        GetEtsObjectByDisplayOrder(static_cast<short>(displayOrder), &value, &objects);
    }
    bool question = false;
    // One linked object is enough to ask, and the question is asked once for all display orders.
    for (TEtsObjekt* object : objects) {
        try {
            if (CheckObjectVerbunden(object)) {
                question = true;
                break;
            }
        } catch (const E_InstVerw&) {
            // Not a communication object: it carries no links.
        }
    }
    // Without user questions, deletion is allowed; otherwise only a Yes allows it.
    if (question && !NoUserQuestions)
        return ui::MessageBox(LoadCatalogueText(9044), LoadCatalogueText(9043), ui::MB_YESNO | ui::MB_ICONQUESTION) ==
               ui::IDYES;
    return true;
}

bool TDeviceInstanz::DeleteObjektInstanzen(const std::list<tagDAL_OBJECT_INFO>& objects)
{
    std::vector<TEtsObjekt*> found;
    bool asked = false;
    for (const tagDAL_OBJECT_INFO& entry : objects) {
        TEtsObjekt* object = GetObjectFromDeviceObjectId(entry.DeviceObjectId);
        if (!object)
            continue;
        // Asked at most once per call, at the first linked object, and only while
        // AskBeforeDeleteLinks is set. A No returns before anything is deleted.
        if (!asked && AskBeforeDeleteLinks && !NoUserQuestions && CheckObjectVerbunden(object)) {
            if (ui::MessageBox(LoadCatalogueText(9044), LoadCatalogueText(9043),
                               ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
                return false;
            asked = true;
        }
        // One ETS object is listed once; an instance is deleted once.
        if (std::find(found.begin(), found.end(), object) == found.end())
            found.push_back(object);
    }
    // Each instance is unlinked first; then its window nodes, its records and finally its list
    // entry are removed.
    for (TEtsObjekt* object : found) {
        UnLinkAllSubGroups(object);
        DeleteNodeInAllWindows(object);
        DeleteDatenSatzAndNext(object);
        DeletePointerFromList(object);
    }
    return true;
}

bool TDeviceInstanz::CreateObjects(const std::list<tagDAL_OBJECT_INFO>& objects, int posIdBase, TDataBasis* parent,
                                   int displayOrder)
{
    // Indexes run from 0 in list order, one per entry.
    int index = 0;
    for (const tagDAL_OBJECT_INFO& entry : objects) {
        if (!parent)
            return false;
        CreateObject(entry, index++, posIdBase, parent, displayOrder);
    }
    return true;
}

bool TDeviceInstanz::CreateMissingObjects(const std::list<tagDAL_OBJECT_INFO>& objects, int posIdBase,
                                          TDataBasis* parent, int displayOrder)
{
    // Each keeps the index of its place in the list, as when all are made.
    int index = 0;
    for (const tagDAL_OBJECT_INFO& entry : objects) {
        if (!GetObjectFromDeviceObjectId(entry.DeviceObjectId)) {
            if (!parent)
                return false;
            CreateObject(entry, index, posIdBase, parent, displayOrder);
        }
        // The index also advances past existing instances. In a list of three whose second exists,
        // the new ones get 0 and 2.
        ++index;
    }
    return true;
}

void TDeviceInstanz::CreateObject(const tagDAL_OBJECT_INFO& entry, int index, int posIdBase, TDataBasis* parent,
                                  int displayOrder)
{
    const std::string name = ObjectName(entry.Name, sizeof entry.Name, entry.FunctionText, sizeof entry.FunctionText);
    // The type is stored one above the project's type code.
    auto* object = new TEtsObjekt(GetMainFormHandle(), Device ? Device->GetSystemHandle() : 0, parent->GetHandle(),
                                  name, entry.CommObjectId, entry.DeviceObjectId, entry.ObjectNumber,
                                  entry.ParameterId, displayOrder, entry.EnablingValue, 0, entry.TypeCode + 1, 2,
                                  index, 0);
    // The position id is the object number plus the base: number 7 with base 100 gives 107.
    object->SetPosId(entry.ObjectNumber + posIdBase);
    // The object enters the pointer list before its nodes are added and its record is written.
    SetPointer2List(object);
    AddNodeInAllWindows(parent, object, true);
    object->InitFlags(true, true, true, true, false, false);
    object->Abgleich(true, false);
    object->WriteDatenSatz(GetDatenSatz(object));
}

bool TDeviceInstanz::LiesProjektObjekte(std::vector<TProjektObjekt>& objekte)
{
    objekte.clear();
    TEts2Cdi* cdi = EtsCdi();
    // Returns false without a project interface or when the enumeration fails. The vector is
    // cleared first in every case, and only positive activity counts as active.
    return cdi && JedesGeraeteObjekt(*cdi, static_cast<std::int32_t>(EtsDeviceId), [&](const DAL_DEVICE_OBJECT& o) {
               objekte.push_back({o.DeviceObjectId, o.CommObjectId, o.ObjectNumber, o.Activity > 0, HatLinks(o),
                                  o.TypeCode});
           });
}

bool TDeviceInstanz::EtsObjekteOhneInstanzAbschalten()
{
    std::vector<TProjektObjekt> objekte;
    if (!LiesProjektObjekte(objekte))
        return false;
    // Without text outputs, faults are shown as boxes instead of lines.
    return EtsObjekteOhneInstanzAbschalten(objekte, nullptr, nullptr);
}

bool TDeviceInstanz::EtsObjekteOhneInstanzAbschalten(const std::vector<TProjektObjekt>& objekte, std::string* gesetzt,
                                                     std::string* offen)
{
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return false;
    // Lines are written only when both strings are given; otherwise faults show as boxes.
    const bool nennen = gesetzt && offen;
    // The device objects the device holds instances of, gathered once: a
    // load where project and data agree asks nothing more of the project.
    std::set<long> instanzen;
    for (const auto& [handle, object] : PointerList)
        if (object && object->GetDatentyp() == 806)
            if (auto* ets = dynamic_cast<TEtsObjekt*>(object))
                instanzen.insert(ets->GetDeviceObjectId());
    std::vector<const TProjektObjekt*> ohne;
    for (const TProjektObjekt& o : objekte)
        if (o.Aktiv && !instanzen.count(o.DeviceObjectId))
            ohne.push_back(&o);
    // When every active project object has an instance, nothing more is read and the result is
    // true.
    if (ohne.empty())
        return true;
    bool ok = true;
    const auto parameterVon = [&](const TProjektObjekt& o, std::int32_t& parameterId) {
        DAL_COMM_OBJECT comm{};
        comm.Size = sizeof comm;
        // Looks up the communication object by id to learn its enabling parameter.
        if (cdi->DalGetCommunicationObjectData(3, o.CommObjectId, -1, -1, &comm) != 0)
            return false;
        parameterId = comm.ParameterId;
        return true;
    };
    // By the parameter that enables them: the active objects without an
    // instance, and the parameters of which the device holds one.
    std::map<std::int32_t, std::vector<const TProjektObjekt*>> ohneInstanz;
    // An object whose parameter cannot be read makes the result false, but the others are still
    // handled.
    for (const TProjektObjekt* o : ohne) {
        std::int32_t parameterId = 0;
        if (parameterVon(*o, parameterId))
            ohneInstanz[parameterId].push_back(o);
        else
            ok = false;
    }
    // Parameters that enable at least one object with an instance; these are never switched off
    // below.
    std::set<std::int32_t> mitInstanz;
    for (const TProjektObjekt& o : objekte) {
        std::int32_t parameterId = 0;
        if (o.Aktiv && instanzen.count(o.DeviceObjectId) && parameterVon(o, parameterId))
            mitInstanz.insert(parameterId);
    }
    std::map<std::int32_t, std::int32_t> werte;  // by parameter, for the lines
    // The current values are read only for the lines, which show them as the old value (0 when
    // absent).
    if (nennen) {
        for (int mode = 1;; mode = 2) {
            DAL_DEVICE_PARAM record{};
            record.Size = sizeof record;
            if (cdi->DalGetDeviceParamData(mode, -1, static_cast<std::int32_t>(EtsDeviceId), &record) != 0)
                break;
            werte[std::int32_t{record.ParameterId}] = record.Value;
        }
    }
    for (const auto& [parameterId, deviceObjects] : ohneInstanz) {
        // Objects of a parameter the device holds instances of belong to
        // what the device built; switching it off would take those too.
        if (mitInstanz.count(parameterId))
            continue;
        bool unlinked = true;
        std::string entfernt;  // named after the parameter and its objects
        for (const TProjektObjekt* o : deviceObjects) {
            // Links that cannot be read leave the object as it is: switched
            // off, it would keep them unseen.
            std::vector<THostStand::Link> links;
            // Only objects marked linked have links read; the others pass with an empty link list.
            if (o->Verbunden && !LiesLinks(*cdi, o->DeviceObjectId, links)) {
                unlinked = false;
                if (nennen)
                    *offen += "\n" + TextWithValue(LoadCatalogueText(31876), "%d", std::to_string(o->ObjectNumber));
                else
                    ui::MessageBox(LoadCatalogueText(9105), LoadCatalogueText(9070), ui::MB_OK | ui::MB_ICONWARNING);
                continue;
            }
            for (const THostStand::Link& l : links) {
                // A removed link goes into the removed lines. When naming, a link that stays is
                // written as an open line and the next link is tried. Without naming, one box is
                // shown and this object's remaining links are left.
                if (cdi->CoUnlinkObjectFromSubGroup(o->DeviceObjectId, l.SubGroupId, true)) {
                    if (nennen)
                        entfernt += "\n" + VerbindungsZeile(*this, 31878, l.SubGroupId, o->ObjectNumber);
                    continue;
                }
                unlinked = false;
                if (nennen) {
                    *offen += "\n" + VerbindungsZeile(*this, 31813, l.SubGroupId, o->ObjectNumber);
                    continue;
                }
                ui::MessageBox(LoadCatalogueText(9105), LoadCatalogueText(9070), ui::MB_OK | ui::MB_ICONWARNING);
                break;
            }
        }
        // The parameter goes to 0 only once its objects have no links left.
        std::string abgeschaltet;
        DAL_PARAMETER parameter{};
        parameter.Size = sizeof parameter;
        // Any link left over keeps the parameter as it is and the result false.
        if (!unlinked) {
            ok = false;
        } else if (cdi->DalGetParameterData(3, parameterId, -1, -1, &parameter) != 0 || parameter.DisplayOrder < 0) {
            if (nennen)
                *offen += "\n" + TextWithValue(TextWithValue(LoadCatalogueText(31812), "%s",
                                                              ParameterName(*cdi, parameterId)),
                                                "%d", "0");
            ok = false;
        } else {
            const auto displayOrder = static_cast<short>(parameter.DisplayOrder);
            const std::string name(parameter.Name, strnlen(parameter.Name, sizeof parameter.Name));
            TEtsObjectInfoList enabled;
            const unsigned char result = GetEtsDeviceParam()->SetDeviceParamData(displayOrder, 0, enabled);
            if (!nennen) {
                // Without naming, a failed set shows its box. Writing "&& ok" keeps an earlier
                // failure.
                ok = CheckObjectParamResult(result, displayOrder, 0) && ok;
            } else if (result != 0) {
                *offen += "\n" + TextWithValue(TextWithValue(LoadCatalogueText(31812), "%s", name), "%d", "0");
                ok = false;
            } else {
                const auto alt = werte.find(parameterId);
                // The line names the parameter with 0 and its old value, followed by one line per
                // object it switched off.
                abgeschaltet = "\n" + TextWithValues(TextWithValue(LoadCatalogueText(31872), "%s", name), "%d",
                                                      {"0", std::to_string(alt == werte.end() ? 0 : alt->second)});
                for (const TProjektObjekt* o : deviceObjects)
                    abgeschaltet +=
                        "\n" + TextWithValue(LoadCatalogueText(31877), "%d", std::to_string(o->ObjectNumber));
            }
        }
        if (nennen)
            *gesetzt += abgeschaltet + entfernt;
    }
    return ok;
}

// ------------------------------------------------------------ object check

bool TDeviceInstanz::EtsObjektCheck()
{
    // One box per kind of fault, however many objects have it.
    ui::BoxCollection collect;
    // The bar starts with three steps and grows by one per object number found.
    RecDlgProgress progress;
    progress.Caption = LoadCatalogueText(9051);
    progress.Text = LoadCatalogueText(9173);
    progress.Position = 0;
    progress.Max = 3;
    progress.Owner = GetMainFormHandle();
    StartDlgProgress(progress);
    progress.Text = LoadCatalogueText(9174);
    SetDlgProgress(1, progress);

    std::vector<int> numbers;
    {
        // The records are copied into a temporary manager and filtered by type 806. Their Param4
        // values are sorted and de-duplicated, so each number is checked once.
        TDatenManager<TDatenStruktur> records("", 0);
        CopyStrukturDatenToDB(&records, nullptr);
        TDatenManager<TDatenStruktur>* filtered = records.FilterFeldName("Typ", static_cast<short>(806));
        for (TDatenStruktur* r = filtered ? filtered->GetFirst() : nullptr; r; r = filtered->GetNext())
            numbers.push_back(r->Param4);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    }

    std::list<DAL_DEVICE_PARAM> params;
    std::list<DAL_DEVICE_OBJECT> objects;
    CreateEtsDBList(params, objects);
    progress.Max += static_cast<int>(numbers.size());
    progress.Text = LoadCatalogueText(9020);
    SetDlgProgress(2, progress);

    // 0 means no fault, 1 an error and 2 a warning. The last fault found decides the closing box.
    int state = 0;
    for (int number : numbers) {
        bool counts = false;
        // Type codes 0 to 15 are tried until one gives a device parameter with a positive value.
        for (int typeCode = 0; typeCode < 16 && !counts; ++typeCode) {
            long commObjectId = 0, deviceObjectId = 0, deviceParamId = 0;
            if (!GetEtsIdFromObjNr(params, objects, number, static_cast<std::int8_t>(typeCode), commObjectId,
                                   deviceObjectId, deviceParamId))
                continue;
            counts = std::any_of(params.begin(), params.end(), [&](const DAL_DEVICE_PARAM& p) {
                return p.DeviceParamId == deviceParamId && p.Value > 0;
            });
        }
        if (!counts) {
            ui::MessageBox(LoadCatalogueText(9110) + std::to_string(number) + "\n\n" + LoadCatalogueText(9104),
                           LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
            state = 1;
        }
    }
    SetDlgProgress(3, progress);

    TEts2Cdi* cdi = EtsCdi();
    // Second pass: a parameter with a positive value whose enabled object number has no instance
    // is set to 0 in the project.
    for (const DAL_DEVICE_PARAM& param : params) {
        if (param.Value <= 0)
            continue;
        int number = 0;
        if (!GetObjectNrFromParameterId(param.ParameterId, param.Value, number, objects))
            continue;
        if (GetObjectFromObjectNr(number))
            continue;
        std::string text = LoadCatalogueText(9109) + std::to_string(number);
        const int answer = cdi ? cdi->CoSetDeviceParameterValueLong(param.DeviceParamId, 0, false, false) : -1;
        // Answers 1 and 2 count as switched off and give a warning; any other answer, or no
        // interface, is an error.
        if (answer == 1 || answer == 2) {
            ui::MessageBox(text + "\n\n" + LoadCatalogueText(9035), LoadCatalogueText(9051),
                           ui::MB_OK | ui::MB_ICONWARNING);
            state = 2;
        } else {
            ui::MessageBox(text + "\n\n" + LoadCatalogueText(9104), LoadCatalogueText(9048),
                           ui::MB_OK | ui::MB_ICONERROR);
            state = 1;
        }
    }

    StopDlgProgress();
    if (state == 0)
        ui::MessageBox(LoadCatalogueText(9033), LoadCatalogueText(9051), ui::MB_OK);
    else if (state == 2)
        ui::MessageBox(LoadCatalogueText(9034), LoadCatalogueText(9051), ui::MB_OK | ui::MB_ICONWARNING);
    else
        ui::MessageBox(LoadCatalogueText(9104), LoadCatalogueText(9051), ui::MB_OK | ui::MB_ICONERROR);
    // True whatever was found; the outcome is shown only in the boxes.
    return true;
}

bool TDeviceInstanz::DeleteEtsObjekt(TEtsObjekt* /*object*/)
{
    ui::MessageBox("Funktion füllen", "DevInst, DeleteEtsObjekt", ui::MB_OK);
    return false;
}

// ------------------------------------------------ objects and their links

TEtsObjekt* TDeviceInstanz::GetObjectFromObjectNr(int objectNr)
{
    // Linear search: the first instance in the pointer list with this number wins.
    for (auto& [handle, object] : PointerList)
        if (object && object->GetDatentyp() == 806)
            if (auto* ets = dynamic_cast<TEtsObjekt*>(object); ets && ets->GetObjectNr() == objectNr)
                return ets;
    return nullptr;
}

TEtsObjekt* TDeviceInstanz::GetObjectFromDeviceObjectId(long deviceObjectId)
{
    // Linear search over the pointer list by project device object id; null when none has it.
    for (auto& [handle, object] : PointerList)
        if (object && object->GetDatentyp() == 806)
            if (auto* ets = dynamic_cast<TEtsObjekt*>(object); ets && ets->GetDeviceObjectId() == deviceObjectId)
                return ets;
    return nullptr;
}

bool TDeviceInstanz::CheckObjectVerbunden(TDataBasis* object)
{
    auto* ets = dynamic_cast<TEtsObjekt*>(object);
    // Throws for anything that is no ETS object. CheckIfDeleteObjectsAllowed catches this and
    // treats such an object as unlinked.
    if (!ets)
        throw E_InstVerw(7, __LINE__, __FILE__, InstanzName, "TDeviceInstanz::CheckObjectVerbunden : Object not exist");
    // An object counts as linked when it holds at least one sub group id.
    return !ets->GetSubGroupIds().empty();
}

bool TDeviceInstanz::FillDONListWithEtsObjectsRecursivFromParent(std::list<int>* displayOrders, TDataBasis* parent)
{
    if (!parent || !displayOrders)
        return false;
    // Holds the current path from parent, so a child already on it is not walked again.
    std::set<TDataBasis*> path{parent};
    std::function<void(TDataBasis*)> walk = [&](TDataBasis* p) {
        for (TDataBasis* child : Children(p)) {
            if (path.count(child))
                continue;
            // ETS objects are leaves: their positive display order is taken and they are not
            // descended into. Duplicates are kept.
            if (child->GetDatentyp() == 806) {
                if (auto* ets = dynamic_cast<TEtsObjekt*>(child)) {
                    if (ets->GetDON() > 0)
                        displayOrders->push_back(ets->GetDON());
                    continue;
                }
            }
            path.insert(child);
            walk(child);
            path.erase(child);
        }
    };
    walk(parent);
    // Entries already in the list before the call also count toward true.
    return !displayOrders->empty();
}

bool TDeviceInstanz::SetObjIdentToData(int handle, std::uint8_t ident)
{
    TDataBasis* object = FindHandle(handle);
    if (!object)
        return false;
    // An unknown handle gives false; otherwise any nonzero result of SetObjIdent is true.
    return object->SetObjIdent(ident) != 0;
}
