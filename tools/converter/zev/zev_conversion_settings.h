#pragma once

class ZevIOSettings;
class ZevManager;

// The I/O settings a converter hands each of its conversions. Building the
// option tree (some 260 options with their labels) cost more than reading a
// small source, so the tree is built once and put back after each
// conversion: the values a conversion changed return to the defaults, and
// a conversion that changed more than values gets a fresh tree next time.
// The trees live in a manager of their own, apart from each conversion's.
class ZevConversionSettings {
 public:
  ZevConversionSettings();
  ~ZevConversionSettings();
  ZevConversionSettings(const ZevConversionSettings&) = delete;
  ZevConversionSettings& operator=(const ZevConversionSettings&) = delete;

  // Settings as fresh ones start, for one conversion; null when none can
  // be made.
  ZevIOSettings* Acquire();
  // Ends the conversion that acquired them. Call it while that conversion's
  // manager still lives: settings that are dropped free what they hold.
  void Release();
  // Destroys the trees and their manager; the next conversion builds anew.
  void Drop();

  // How many trees were built for conversions (the unchanged default tree
  // not counted).
  int GetBuildCount() const { return builds; }

 private:
  ZevManager* manager = nullptr;
  ZevIOSettings* prototype = nullptr;  // never handed out
  ZevIOSettings* settings = nullptr;
  int builds = 0;
};
