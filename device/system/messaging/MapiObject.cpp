/*
 * Answers GetProps from a finished property map: all properties when no tags are given, else one
 * value for each tag in the caller's order.
 */
#include "device/system/messaging/MapiObject.h"

namespace corv::device {

HRESULT AnswerGetProps(const Result<PropertyMap>& current, LPSPropTagArray tags, ULONG* count,
                       LPSPropValue* values) {
  if (count == nullptr || values == nullptr) return MAPI_E_INVALID_PARAMETER;
  *count = 0;
  *values = nullptr;
  if (!current) return MAPI_E_OBJECT_DELETED;
  std::vector<Property> answer;
  bool missing = false;
  if (tags == nullptr) {
    for (const auto& [id, property] : *current) answer.push_back(property);
  } else {
    for (ULONG i = 0; i < tags->cValues; ++i) {
      auto found = current->find(PROP_ID(tags->aulPropTag[i]));
      answer.push_back(
          AnswerFor(tags->aulPropTag[i], found == current->end() ? nullptr : &found->second));
      // One PT_ERROR value makes the result a warning, but the whole array is still returned:
      // three tags with one missing give a count of 3.
      missing = missing || answer.back().Type() == PT_ERROR;
    }
  }
  LPSPropValue packed = PackValues(answer);
  if (packed == nullptr) return MAPI_E_NOT_ENOUGH_MEMORY;
  *count = static_cast<ULONG>(answer.size());
  *values = packed;
  return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

}  // namespace corv::device
