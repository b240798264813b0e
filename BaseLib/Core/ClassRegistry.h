#pragma once

// The process-wide table of script classes: name, base class name and factory. Objects are created
// by class name, and kind tests walk the base names. Each class keeps the record it registered with
// and returns it from GetRuntimeClass.

#include <string>

class CBase;

// Creates a new object of the class with one reference, owned by the caller.
using ClassFactory = CBase *(*)();

class CClassRecord
{
public:
    CClassRecord(std::string className, ClassFactory factory);
    CClassRecord(const CClassRecord &) = delete;
    CClassRecord &operator=(const CClassRecord &) = delete;

    const std::string &GetClassName() const { return m_className; }
    const std::string &GetBaseClassName() const { return m_baseClassName; }
    // "Base" for classes that derive directly from CBase.
    void SetBaseClassName(const std::string &name) { m_baseClassName = name; }
    ClassFactory GetFactory() const { return m_factory; }

private:
    std::string m_className;
    std::string m_baseClassName;
    ClassFactory m_factory;
};

// Answers the record already registered under the name (any letter case) unchanged, else appends a
// new one.
CClassRecord *RegisterBaseClass(const std::string &className, ClassFactory factory);
CClassRecord *FindClass(const std::string &className);
// Null, with no message, when the name is not registered.
CBase *CreateObjectByClassName(const std::string &className);
// Empties the table; runs once when the framework shuts down. Records handed out before stay valid
// (classes keep them) but are no longer found, so a name registered again gets a new record.
void FreeAllClasses();
// Registers the framework's script classes in their fixed order; runs once at start-up.
void RegisterAllClasses();

// Keeps the classes registered while it lives: every program of the framework (and a library that is one,
// such as Folvex) holds one from start-up to exit.
class CRegisteredClasses
{
public:
    CRegisteredClasses() { RegisterAllClasses(); }
    ~CRegisteredClasses() { FreeAllClasses(); }
    CRegisteredClasses(const CRegisteredClasses &) = delete;
    CRegisteredClasses &operator=(const CRegisteredClasses &) = delete;
};

// The XML class (place 1) and the browser-side classes (places 2 to 10: "htmlDocument" ...
// "htmlTableCell") live in libraries above this one; each installs the function that registers those of
// them it has, before the program's CRegisteredClasses is made, and RegisterAllClasses calls it at their
// place in the order.
using ClassRegistrar = void (*)();
void SetXmlClassRegistrar(ClassRegistrar registrar);
void SetHtmlClassRegistrar(ClassRegistrar registrar);
