var o = {a: [1, 2, {b: "c"}]};
throw new Error(o.a[2].b);
