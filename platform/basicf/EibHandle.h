// The handle table of a device and the exception base of the business
// objects.
#pragma once

#include <exception>
#include <list>
#include <set>
#include <string>
#include <vector>

// Exception base of the business objects and of the device instance.
class E_Basis : public std::exception {
public:
    E_Basis(int code, std::string klasse, int zeile, std::string datei, std::string instanz, std::string meldung);
    const char* what() const noexcept override { return Text_.c_str(); }

    int Code;
    std::string Klasse;
    int Zeile;
    std::string Datei;
    std::string Instanz;
    std::string Meldung;

private:
    std::string Text_;
};

// Thrown when every handle is taken: the operation that wanted a new object
// fails (the program tells the user), the program goes on.
class E_KeinHandle : public E_Basis {
public:
    E_KeinHandle(std::string klasse, int zeile, std::string datei);
};

// The handles of a device: made from the handles of all records, completed
// by BuildNewTable; new objects take fresh handles from it. Handles travel
// in 16-bit halves of window messages, so they stay between 1 and 65534.
class TEibHandle {
public:
    static constexpr int MaxHandle = 0xFFFE;

    TEibHandle() = default;
    explicit TEibHandle(const std::list<int>& handles);
    explicit TEibHandle(const std::vector<int>& handles);

    // Builds the table of used handles from the handles given at construction
    // (and those taken since). Handles outside 1..MaxHandle are left out.
    void BuildNewTable();
    // A handle no record or object of the device has: one greater than the
    // greatest in use, or the smallest free one when that is past MaxHandle.
    // Throws E_KeinHandle when every handle is taken.
    int GetNewHandle();
    // Marks a handle as used (a rebuilt object keeps its record's handle).
    void SetHandle(int handle);
    bool IsUsed(int handle) const;
    std::size_t Count() const { return Benutzt_.size(); }

private:
    std::vector<int> Roh_;
    std::set<int> Benutzt_;
    bool Gebaut_ = false;
};
