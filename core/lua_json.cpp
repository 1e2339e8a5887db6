/*
 * Converts between Lua tables and JsonParser values by recursion in both directions. TableReader
 * walks a table with lua_next and hands each value to AppendElement or SetMember, which call Read
 * again for nested tables. The other way, PushValue builds tables from objects and arrays and
 * leaves scalars to PushScalar. PushScriptText picks between a JSON parse and a single scalar by
 * the first visible character.
 */
#include "core/lua_json.h"

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Nesting beyond this is left out rather than risking the native stack.
constexpr int kMaxLuaTableDepth = 200;

// Reads one table tree. The path holds the addresses of the tables being read, from the root down,
// and serves both as the cycle check and as the depth count.
class TableReader {
 public:
  explicit TableReader(lua_State* state) : state(state) {}

  // `index` is absolute and holds a table.
  JsonParser Read(int index) {
    path.push_back(lua_topointer(state, index));
    JsonParser result;
    // A nil key starts the traversal. Each lua_next replaces the key with the next key and value;
    // popping only the value leaves the key for the next call.
    lua_pushnil(state);
    while (lua_next(state, index) != 0) {
      const int keyType = lua_type(state, -2);
      if (keyType == LUA_TNUMBER) {
        result.SetType(1);
        // The integer key itself is not used: elements are appended in the order lua_next yields
        // them.
        AppendElement(result);
      } else if (keyType == LUA_TSTRING) {
        size_t length = 0;
        // Safe for the traversal only because the key is already a string; lua_tolstring would
        // convert a number key in place and confuse lua_next.
        const char* key = lua_tolstring(state, -2, &length);
        SetMember(result, std::string(key, length));
      }
      lua_pop(state, 1);
    }
    // Only ancestors stay on the path, so a table reached twice side by side, as in {a = t, b =
    // t}, is converted both times.
    path.pop_back();
    return result;
  }

 private:
  // The value on top of the stack is a table that may be converted: not one of
  // its own ancestors, not too deep, and with stack room for its traversal.
  bool CanDescend() {
    if (static_cast<int>(path.size()) >= kMaxLuaTableDepth) return false;
    const void* table = lua_topointer(state, -1);
    for (const void* ancestor : path) {
      if (ancestor == table) return false;
    }
    return lua_checkstack(state, 3) != 0;
  }

  std::string TopString() {
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    return std::string(text, length);
  }

  void AppendElement(JsonParser& array) {
    switch (lua_type(state, -1)) {
      case LUA_TBOOLEAN:
        // Parsed from the word itself: an element set from a bool would read 1 or 0.
        array.Append(JsonParser(std::string(lua_toboolean(state, -1) ? "true" : "false")));
        break;
      case LUA_TNUMBER:
        array.Append(JsonParser());
        // The number goes into the element just appended, whose index is the new size less one.
        array.SetAt<double>(static_cast<int>(array.Size() - 1), lua_tonumberx(state, -1, nullptr));
        break;
      case LUA_TSTRING:
        array.Append(TopString());
        break;
      case LUA_TTABLE:
        // The nested table is on top of the stack, so lua_gettop gives the absolute index that
        // Read needs.
        if (CanDescend()) array.Append(Read(lua_gettop(state)));
        break;
      default:
        break;
    }
  }

  void SetMember(JsonParser& object, const std::string& key) {
    switch (lua_type(state, -1)) {
      case LUA_TBOOLEAN:
        object.Set<bool>(key, lua_toboolean(state, -1) != 0);
        break;
      case LUA_TNUMBER:
        object.Set<double>(key, lua_tonumberx(state, -1, nullptr));
        break;
      case LUA_TSTRING:
        object.SetString(key, TopString());
        break;
      case LUA_TTABLE:
        if (CanDescend()) object.Set<JsonParser>(key, Read(lua_gettop(state)));
        break;
      default:
        break;
    }
  }

  lua_State* state;
  std::vector<const void*> path;
};

std::istringstream ScalarStream(const std::string& text) {
  std::istringstream in(text);
  // The classic locale keeps "." as the decimal point whatever the global locale is. Without
  // skipping, leading white space makes both the boolean and the number read fail.
  in.imbue(std::locale::classic());
  in >> std::noskipws;
  return in;
}

// A scalar's text: a boolean word, else a number, else a string. `whole`
// demands that the word or number is the entire text rather than its start.
void PushScalar(lua_State* state, const std::string& text, bool whole) {
  // For "12 px" the number read stops at the space: with whole unset the result is 12, with it set
  // the text stays a string.
  const auto fits = [whole](std::istringstream& in) {
    return !whole || in.peek() == std::char_traits<char>::eof();
  };
  {
    auto in = ScalarStream(text);
    bool flag = false;
    if ((in >> std::boolalpha >> flag) && fits(in)) {
      lua_pushboolean(state, flag);
      return;
    }
  }
  {
    // Needs a new stream, since the failed boolean read may have consumed characters and left the
    // fail bit set.
    auto in = ScalarStream(text);
    double number = 0;
    if ((in >> number) && fits(in)) {
      lua_pushnumber(state, number);
      return;
    }
  }
  const std::string unquoted = JsonParser::Unquote(text);
  lua_pushlstring(state, unquoted.data(), unquoted.size());
}

void PushValue(lua_State* state, const JsonParser& value, int depth) {
  switch (value.type) {
    case 0: {
      lua_createtable(state, 0, static_cast<int>(value.members.size()));
      // The table is already pushed, so stopping at the depth limit or on a full stack still
      // leaves exactly one value, an empty table.
      if (depth >= kMaxLuaTableDepth || !lua_checkstack(state, 2)) return;
      for (const auto& [key, member] : value.members) {
        PushValue(state, member, depth + 1);
        // A null member is pushed as nil, and assigning nil leaves the key absent.
        lua_setfield(state, -2, key.c_str());
      }
      return;
    }
    case 1: {
      lua_createtable(state, static_cast<int>(value.elements.size()), 0);
      if (depth >= kMaxLuaTableDepth || !lua_checkstack(state, 2)) return;
      lua_Integer position = 1;
      for (const auto& element : value.elements) {
        PushValue(state, element, depth + 1);
        // The position advances past a null too, so in [1, null, 3] the 3 still lands at index 3.
        lua_rawseti(state, -2, position++);
      }
      return;
    }
    case 2:
      PushScalar(state, value.text, false);
      return;
    default:
      lua_pushnil(state);
      return;
  }
}

}  // namespace

JsonParser LuaTableToJson(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TTABLE) return JsonParser(3);
  if (!lua_checkstack(state, 3)) return JsonParser(3);
  // The index is made absolute because a negative one would shift as the traversal pushes keys and
  // values.
  return TableReader(state).Read(lua_absindex(state, index));
}

void PushJson(lua_State* state, const JsonParser& value) { PushValue(state, value, 0); }

void PushScriptText(lua_State* state, std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) {
    lua_pushliteral(state, "");
    return;
  }
  if (text[first] == '{' || text[first] == '[') {
    PushJson(state, JsonParser(std::string(text)));
    return;
  }
  const auto last = text.find_last_not_of(kSpace);
  // For "  42 " first is 2 and last is 3, so two characters remain and become the number 42.
  PushScalar(state, std::string(text.substr(first, last - first + 1)), true);
}
