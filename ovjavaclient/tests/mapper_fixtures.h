// What the class mapper's and the distribution context's tests share: the
// shipped class mapping and the Company sample model, both read from the
// source tree, and text helpers.
#pragma once

#include <filesystem>
#include <string>

struct KSDictionary;
struct KSString;
struct OVClassMapper;
struct OVModel;

namespace ovtest {

KSString* S(const std::string& text);
std::string textOf(KSString* string);  // "nil" for nil
// A mapper filled from the property list text (autoreleased).
OVClassMapper* mapperOf(const std::string& plistText);
std::filesystem::path shippedClassMappingPath();
// The Company sample model of the access layer's tests (autoreleased).
OVModel* companyModel();

}  // namespace ovtest
