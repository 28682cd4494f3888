package javavmtest;

public class Square extends Shape {
    public double edge;

    @Override
    public String name() {
        return "square";
    }

    private int hidden() {
        return 4;
    }
}
