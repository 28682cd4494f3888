// How C++ code defines and uses classes of the object runtime. A class has
// a face: a C++ struct that lays out its instance variables, derives from
// its superclass's face, and whose inline members send messages. Class-side
// messages live in the face's nested class template Meta<Self>, the typed
// view of the class object that class_() answers: Self is the face of the
// class the message goes to, so a constructor declared once answers the
// face of whichever class receives it (KSMutableArray::class_()->array() is
// a KSMutableArray*). A face without class-side messages of its own
// inherits its superclass's Meta. The source file defines the class records
// and registers the methods, each a plain function whose signature gives its
// type string.
//
//   // KSCounter.h
//   struct KSCounter : KSObject {
//     template <class Self>
//     struct Meta : KSObject::Meta<Self> {
//       Self* counter() { return ks::send<Self*>(this, ks::sel<"counter">()); }
//     };
//     KS_CLASS_FACE(KSCounter)
//     uint32_t _count;
//     uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
//   };
//   KSCounter::class_()->counter()->count();
//
// docs/runtime.md walks through a whole example.
#pragma once

#include <initializer_list>

#include "runtime/obrt.h"
#include "runtime/obrt_encoding.h"
#include "runtime/obrt_send.h"

namespace ks {
namespace detail {
// A face's class-side view: its Meta template made for the face, or, for a
// root face declared with a plain Meta struct, that struct.
template <class F>
auto metaOf(int) -> typename F::template Meta<F>;
template <class F>
auto metaOf(long) -> typename F::Meta;
}  // namespace detail

// The typed view of the class object of the face F (what F::class_() answers).
template <class F>
using MetaOf = decltype(detail::metaOf<F>(0));
}  // namespace ks

// Declares, inside a face, the class's records, the slot through which C++
// code reaches the class (posing rewrites it), and the members that answer
// their receiver and so are typed by the face they are sent through: init,
// retain and autorelease. Everything is inline; nothing is added to a send.
#define KS_CLASS_FACE(Name)                                                              \
  using _ksFace = Name;                                                                  \
  static obrt_class _obrt_class;                                                         \
  static obrt_class _obrt_meta;                                                          \
  static Class _classSlot;                                                               \
  static auto* class_() {                                                                \
    return static_cast<::ks::MetaOf<Name>*>(__atomic_load_n(&_classSlot, __ATOMIC_ACQUIRE)); \
  }                                                                                      \
  Name* init() { return ::ks::send<Name*>(this, ::ks::sel<"init">()); }                  \
  Name* retain() { return ::ks::send<Name*>(this, ::ks::sel<"retain">()); }              \
  Name* autorelease() { return ::ks::send<Name*>(this, ::ks::sel<"autorelease">()); }

// Re-declares, in a face, the init… member of a superclass face Base so that
// it answers this face: an init… answers the object that stands in for its
// receiver, of the receiver's kind. Inline, so it costs nothing.
#define KS_INIT_AS_FACE(Base, member)                                        \
  template <class... A>                                                      \
  _ksFace* member(A... args) {                                               \
    return static_cast<_ksFace*>(Base::member(args...));                     \
  }

// A compiled metaclass record carries version 5: its class's protocol lists
// hold method descriptions worth asking.
#define KS_CLASS_RECORDS_(Face, NameText, SuperClass, SuperMeta)                                 \
  constinit obrt_class Face::_obrt_meta = {nullptr,  SuperMeta, NameText, 5, CLS_META,            \
                                           sizeof(obrt_class), nullptr, &_obrt_emptyCache,        \
                                           nullptr,  nullptr,   nullptr};                         \
  constinit obrt_class Face::_obrt_class = {&Face::_obrt_meta, SuperClass, NameText, 0, CLS_CLASS, \
                                            sizeof(Face), nullptr, &_obrt_emptyCache,              \
                                            nullptr,  nullptr,   nullptr};                         \
  constinit Class Face::_classSlot = &Face::_obrt_class

// Defines the records of a class whose superclass has the face Super.
#define KS_CLASS_DEFINITION(Name, Super) \
  KS_CLASS_RECORDS_(Name, #Name, &Super::_obrt_class, &Super::_obrt_meta)
// The same for a face whose C++ name is not the class's name.
#define KS_CLASS_DEFINITION_NAMED(Face, NameText, Super) \
  KS_CLASS_RECORDS_(Face, NameText, &Super::_obrt_class, &Super::_obrt_meta)
// Defines the records of a root class: its metaclass inherits from it, so
// classes answer the root's instance methods too.
#define KS_ROOT_CLASS_DEFINITION(Name) KS_CLASS_RECORDS_(Name, #Name, nullptr, &Name::_obrt_class)

namespace ks {

// A method record for the implementation F under the selector name.
template <auto F>
inline obrt_method method(const char* name) {
  // The record holds the name until registration uniques it into a selector,
  // and F as the generic IMP that sends call back with F's own types.
  return obrt_method{reinterpret_cast<SEL>(name), methodTypesOf<F>.data, reinterpret_cast<IMP>(F)};
}

namespace detail {
template <class T, class M>
inline int memberOffset(M T::*member) {
  // Only the member's address is taken: raw storage seen as T is enough.
  alignas(T) static char probe[sizeof(T)];
  T* object = reinterpret_cast<T*>(probe);
  return static_cast<int>(reinterpret_cast<char*>(&(object->*member)) - probe);
}
template <class T, class M>
M memberType(M T::*);
}  // namespace detail

// An instance-variable record for the data member Member.
template <auto Member>
inline obrt_ivar ivar(const char* name) {
  using M = decltype(detail::memberType(Member));
  return obrt_ivar{name, encodingOf<M>.data, detail::memberOffset(Member)};
}

// Builds a method list the runtime may keep for ever; null when empty.
obrt_method_list* makeMethodList(std::initializer_list<obrt_method> methods);
obrt_ivar_list* makeIvarList(std::initializer_list<obrt_ivar> ivars);
obrt_protocol_list* makeProtocolList(std::initializer_list<Protocol*> protocols);

// Attaches the method and ivar lists to the class records and registers the
// class as a module of its own.
void defineClass(Class cls, Class* slot, std::initializer_list<obrt_method> instanceMethods,
                 std::initializer_list<obrt_method> classMethods, std::initializer_list<obrt_ivar> ivars,
                 std::initializer_list<Protocol*> protocols, bool runLoads);

// Asks a registration to leave +load to the library's load step.
struct DeferLoads {};

// Registers the class whose face is Face. Made by KS_REGISTER_CLASS, it runs
// with the library's other registrations before any other static
// initialiser and leaves +load to the library's load step; made directly
// (at run time, in a test), it runs +load at once.
template <class Face>
struct ClassRegistration {
  ClassRegistration(std::initializer_list<obrt_method> instanceMethods,
                    std::initializer_list<obrt_method> classMethods = {},
                    std::initializer_list<obrt_ivar> ivars = {},
                    std::initializer_list<Protocol*> protocols = {}) {
    defineClass(&Face::_obrt_class, &Face::_classSlot, instanceMethods, classMethods, ivars, protocols, true);
  }
  ClassRegistration(DeferLoads, std::initializer_list<obrt_method> instanceMethods,
                    std::initializer_list<obrt_method> classMethods = {},
                    std::initializer_list<obrt_ivar> ivars = {},
                    std::initializer_list<Protocol*> protocols = {}) {
    defineClass(&Face::_obrt_class, &Face::_classSlot, instanceMethods, classMethods, ivars, protocols, false);
  }
};

// Adds methods to the class named className (at once, or as soon as that
// class is registered). Loads are run or deferred as for classes.
struct CategoryRegistration {
  CategoryRegistration(const char* className, const char* categoryName,
                       std::initializer_list<obrt_method> instanceMethods,
                       std::initializer_list<obrt_method> classMethods = {});
  CategoryRegistration(DeferLoads, const char* className, const char* categoryName,
                       std::initializer_list<obrt_method> instanceMethods,
                       std::initializer_list<obrt_method> classMethods = {});
};

// A method description for a protocol, typed by the method's signature:
//   ks::describe<id(id, SEL, uint32_t)>("objectAtIndex:")
template <class Sig>
inline obrt_method_description describe(const char* name) {
  // The name, until registration uniques it into a selector.
  return obrt_method_description{reinterpret_cast<SEL>(name), signatureTypes<Sig>.data};
}

// Makes and registers a protocol (answers the one registered first under the name).
Protocol* defineProtocol(const char* name, std::initializer_list<Protocol*> adopted,
                         std::initializer_list<obrt_method_description> instanceMethods,
                         std::initializer_list<obrt_method_description> classMethods = {});

}  // namespace ks

// A library registers every class and category of its own before any +load
// runs, as one module would: registrations made with these macros run at
// the earliest static-initialisation priority, and the load step below
// (one per file that includes this header, all but the first finding
// nothing to do) runs next, before ordinary static initialisers. So +load,
// +initialize and static initialisers may message any class of the library.
#define KS_REGISTER_CLASS(Face, ...)                                                 \
  static ::ks::ClassRegistration<Face> _ks_registration_##Face                       \
      __attribute__((init_priority(101)))(::ks::DeferLoads{}, __VA_ARGS__)
#define KS_REGISTER_CATEGORY(ClassName, CategoryName, ...)                           \
  static ::ks::CategoryRegistration _ks_category_##ClassName##_##CategoryName        \
      __attribute__((init_priority(101)))(::ks::DeferLoads{}, #ClassName, #CategoryName, __VA_ARGS__)

namespace {
struct KSRunPendingLoads {
  KSRunPendingLoads() { _obrt_runPendingLoads(); }
};
[[maybe_unused]] KSRunPendingLoads ksRunPendingLoads __attribute__((init_priority(102)));
}  // namespace

#include "runtime/ks_cast.h"
