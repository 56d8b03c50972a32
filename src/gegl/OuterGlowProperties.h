// The operation's properties in GEGL's property list form, read only by gegl-op.h, which
// includes it once for each thing it makes of them (OuterGlowOperation.cpp includes gegl-op.h).
#ifdef GEGL_PROPERTIES

// Each decimal's ranges, default and digits, and the colour's default, are the module's declarations, read
// when GEGL first makes the class (the module is open by then: the type is registered only if so).
property_double (blur, geglglow::DeclaredLabel ("blur"), geglglow::Slider ("blur").defaultValue)
  description (geglglow::Help ("blur"))
  value_range (geglglow::Slider ("blur").minimum, geglglow::Slider ("blur").maximum)
  ui_range (geglglow::Slider ("blur").sliderMinimum, geglglow::Slider ("blur").sliderMaximum)
  ui_digits (geglglow::Slider ("blur").digits)
property_double (intensity, geglglow::DeclaredLabel ("intensity"), geglglow::Slider ("intensity").defaultValue)
  description (geglglow::Help ("intensity"))
  value_range (geglglow::Slider ("intensity").minimum, geglglow::Slider ("intensity").maximum)
  ui_range (geglglow::Slider ("intensity").sliderMinimum, geglglow::Slider ("intensity").sliderMaximum)
  ui_digits (geglglow::Slider ("intensity").digits)
property_color (color, geglglow::DeclaredLabel ("color"), geglglow::DeclaredColour ("color"))
  description (geglglow::Help ("color"))
property_boolean (composite, "Composite", TRUE)
  description ("The layer over its glow (straight-alpha over); off gives the glow alone")

#endif
